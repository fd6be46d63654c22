// The activity outcomes' part of varnstead._engine.
#ifndef VARNSTEAD_PYTHON_ACTIVITY_MODULE_HPP
#define VARNSTEAD_PYTHON_ACTIVITY_MODULE_HPP

#include <pybind11/pybind11.h>

// Adds the functions behind varnstead.days, summary and the cohort tables.
void BindActivity(pybind11::module_& module);

#endif  // VARNSTEAD_PYTHON_ACTIVITY_MODULE_HPP
