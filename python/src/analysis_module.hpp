// The analysis library's part of varnstead._engine.
#ifndef VARNSTEAD_PYTHON_ANALYSIS_MODULE_HPP
#define VARNSTEAD_PYTHON_ANALYSIS_MODULE_HPP

#include <pybind11/pybind11.h>

// Adds the functions behind varnstead.samples, read, epochs and calibrate.
void BindAnalysis(pybind11::module_& module);

#endif  // VARNSTEAD_PYTHON_ANALYSIS_MODULE_HPP
