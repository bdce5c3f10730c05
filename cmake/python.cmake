# The Python module: on when pybind11, NumPy and pandas are there for the chosen interpreter
# (AUTO), required (ON) or off. The interpreter is FindPython's (the first python3 on PATH unless
# -DPython3_EXECUTABLE names one); configure names it, and what it lacks, when the module is skipped.
set(tabulon_python OFF)
set(tabulon_python_missing "")
if(TABULON_BUILD_PYTHON STREQUAL "OFF")
  return()
elseif(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(tabulon_python_missing "a Linux target")
elseif(TABULON_BUILD_FUZZERS)
  set(tabulon_python_missing "a build without TABULON_BUILD_FUZZERS")
else()
  find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
  if(NOT Python3_Interpreter_FOUND)
    set(tabulon_python_missing "a python3 interpreter")
  else()
    if(NOT Python3_Development.Module_FOUND)
      list(APPEND tabulon_python_missing "its C headers (Debian: python3-dev)")
    endif()
    # pybind11's CMake files: the interpreter's own pybind11 package first (a virtual environment's),
    # then the system's (Debian: pybind11-dev).
    execute_process(COMMAND ${Python3_EXECUTABLE} -m pybind11 --cmakedir
      OUTPUT_VARIABLE tabulon_pybind11_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE tabulon_failed)
    if(tabulon_failed EQUAL 0 AND NOT pybind11_DIR)
      set(pybind11_DIR "${tabulon_pybind11_dir}")
    endif()
    find_package(pybind11 CONFIG QUIET)
    if(NOT pybind11_FOUND)
      list(APPEND tabulon_python_missing "pybind11 (Debian: pybind11-dev)")
    endif()
    foreach(tabulon_import numpy pandas)
      execute_process(COMMAND ${Python3_EXECUTABLE} -c "import ${tabulon_import}"
        RESULT_VARIABLE tabulon_failed OUTPUT_QUIET ERROR_QUIET)
      if(NOT tabulon_failed EQUAL 0)
        list(APPEND tabulon_python_missing "${tabulon_import} (Debian: python3-${tabulon_import})")
      endif()
    endforeach()
    if(NOT tabulon_python_missing)
      set(tabulon_python ON)
    endif()
  endif()
endif()
if(NOT tabulon_python)
  list(JOIN tabulon_python_missing ", " tabulon_python_missing)
  if(Python3_Interpreter_FOUND)
    string(CONCAT tabulon_python_why "${Python3_EXECUTABLE} (Python ${Python3_VERSION}) lacks "
      "${tabulon_python_missing}. Install them, or name another interpreter with -DPython3_EXECUTABLE=... "
      "(Debian's /usr/bin/python3 has them with pybind11-dev, python3-numpy and python3-pandas)")
  else()
    set(tabulon_python_why "it needs ${tabulon_python_missing}")
  endif()
  if(TABULON_BUILD_PYTHON STREQUAL "ON")
    message(FATAL_ERROR "TABULON_BUILD_PYTHON is ON but the Python module cannot be built: ${tabulon_python_why}")
  endif()
  message(STATUS "The Python module is skipped: ${tabulon_python_why}")
  return()
endif()
message(STATUS "The Python module is built for ${Python3_EXECUTABLE} (Python ${Python3_VERSION})")

# Where `cmake --install BUILD --component python` puts it: the interpreter's own platform library
# directory (sysconfig's platlib), so that it imports the module from anywhere. Under the install
# prefix it is taken relative to it (Debian's python3 with /usr/local: lib/python3.X/dist-packages,
# so that --prefix and DESTDIR move it); with the default prefix elsewhere (a virtual environment's
# interpreter) it is the interpreter's own directory; with another prefix, the prefix's own
# lib/python3.X/site-packages.
set(TABULON_PYTHON_DESTINATION "" CACHE STRING
  "Where the Python module is installed, under the prefix unless absolute (empty: the interpreter's platlib)")
if(TABULON_PYTHON_DESTINATION)
  set(tabulon_python_dir "${TABULON_PYTHON_DESTINATION}")
else()
  # CMake tells whether the prefix is its default on the first configure only: kept for later ones.
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(TABULON_DEFAULT_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" CACHE INTERNAL "CMake's default install prefix")
  endif()
  if(CMAKE_INSTALL_PREFIX STREQUAL "${TABULON_DEFAULT_INSTALL_PREFIX}")
    set(tabulon_default_prefix 1)
  else()
    set(tabulon_default_prefix 0)
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} -c [[
import os, sys, sysconfig
prefix, default_prefix = os.path.realpath(sys.argv[1]), sys.argv[2] == "1"
platlib = os.path.realpath(sysconfig.get_path("platlib"))
if os.path.commonpath([platlib, prefix]) == prefix:
    print(os.path.relpath(platlib, prefix), end="")
elif default_prefix:
    print(platlib, end="")
else:
    scheme = "posix_prefix" if os.name == "posix" else None
    print(os.path.relpath(sysconfig.get_path("platlib", scheme, {"base": prefix, "platbase": prefix}), prefix), end="")
]] "${CMAKE_INSTALL_PREFIX}" ${tabulon_default_prefix}
    OUTPUT_VARIABLE tabulon_python_dir RESULT_VARIABLE tabulon_failed)
  if(NOT tabulon_failed EQUAL 0 OR tabulon_python_dir STREQUAL "")
    message(FATAL_ERROR "${Python3_EXECUTABLE} did not tell its platlib directory")
  endif()
endif()
set(TABULON_PYTHON_MODULE_DIR "${tabulon_python_dir}")
# Debian's own interpreter also has the system's directory for packages (lib/python3/dist-packages
# under /usr), where the python3-tabulon package puts the module.
execute_process(COMMAND ${Python3_EXECUTABLE} -c [[
import os, sysconfig
if "deb_system" in sysconfig.get_scheme_names():
    print(os.path.relpath(sysconfig.get_path("platlib", "deb_system", {"base": "/usr", "platbase": "/usr"}), "/usr"), end="")
]] OUTPUT_VARIABLE TABULON_PYTHON_DEB_DIR ERROR_QUIET)
message(STATUS "The Python module installs into ${tabulon_python_dir} (component python)")
# The module is a shared object: the core library it links must be position-independent.
set_target_properties(tabulon_platform tabulon_formats tabulon_dataset tabulon_cli PROPERTIES
  POSITION_INDEPENDENT_CODE ON)
add_subdirectory(python)
