// The activity counts' part of varnstead._engine.
#ifndef VARNSTEAD_PYTHON_COUNTS_MODULE_HPP
#define VARNSTEAD_PYTHON_COUNTS_MODULE_HPP

#include <pybind11/pybind11.h>

// Adds the function behind varnstead.counts and cohort.counts.
void BindCounts(pybind11::module_& module);

#endif  // VARNSTEAD_PYTHON_COUNTS_MODULE_HPP
