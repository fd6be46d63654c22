# Finds what the Python package needs: Debian's python3 (/usr/bin/python3,
# whose numpy, pandas and distributed come from Debian's packages; another
# python3 earlier on PATH may lack them) with its headers and numpy, and
# pybind11. Sets VARNSTEAD_PYTHON_FOUND. VARNSTEAD_BUILD_PYTHON ON makes a
# missing piece an error, AUTO skips the package.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 3.9 COMPONENTS Interpreter Development.Module NumPy)
if(Python3_FOUND)
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 2.6 CONFIG QUIET)
endif()
if(Python3_FOUND AND pybind11_FOUND)
  set(VARNSTEAD_PYTHON_FOUND TRUE)
  # The importable package in the build folder.
  set(VARNSTEAD_PYTHON_DIR ${PROJECT_BINARY_DIR}/python)
else()
  set(VARNSTEAD_PYTHON_FOUND FALSE)
  set(missing "python3 with its headers and numpy, and pybind11 (Debian: python3-dev python3-numpy pybind11-dev)")
  if(VARNSTEAD_BUILD_PYTHON STREQUAL "ON")
    message(FATAL_ERROR "The Python package needs ${missing}")
  endif()
  message(STATUS "The Python package is not built: it needs ${missing}")
endif()
