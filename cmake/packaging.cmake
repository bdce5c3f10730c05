# Packages made by `cpack` in the build directory: a Debian package and a .tar.gz on Linux, a .zip
# on Windows. They hold exactly what the install rules install; with the Python module built, a
# second Debian package holds the module (see below).
set(CPACK_PACKAGE_NAME "tabulon")
set(CPACK_PACKAGE_VENDOR "The Tabulon authors")
set(CPACK_PACKAGE_CONTACT "The Tabulon authors")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Tabulon converts the raw data of a wearable physiological recorder, as downloaded into a dataset
directory, into CSV tables with a time column: electrocardiogram, respiration, acceleration,
photoplethysmogram, one-hertz rates, heart-rate-variability measures and the event channels.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

if(WIN32)
  set(CPACK_GENERATOR "ZIP")
  set(CPACK_SYSTEM_NAME "windows-x86_64")
else()
  set(CPACK_GENERATOR "TGZ")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND CPACK_GENERATOR "DEB")
  endif()
endif()
set(CPACK_PACKAGE_FILE_NAME "tabulon-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME "tabulon-${PROJECT_VERSION}-windows-x86_64")
endif()

# Debian: the C++ runtime is linked into the binary, so the C library (and the compression
# libraries, when built with them) are the only dependencies; dpkg-shlibdeps (package dpkg-dev)
# finds them and their versions when present.
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
find_program(TABULON_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TABULON_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # The compression libraries the tool was built with (cmake/compression.cmake).
  list(JOIN tabulon_compression_packages ", " tabulon_compression_depends)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  if(tabulon_compression_depends)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${tabulon_compression_depends}")
  endif()
endif()

# With the Python module built for Debian's Python (which has lib/python3/dist-packages), the DEB
# generator makes a second package, python3-tabulon, from the install component "python_deb". The
# tool's package keeps its name, contents and dependencies; the archives ignore components and so
# stay the tool alone. The module is built for one Python version, which its package pins.
if(tabulon_python AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  if(TABULON_PYTHON_DEB_DIR)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL Unspecified python_deb)
    set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME "tabulon")
    set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    set(CPACK_DEBIAN_PYTHON_DEB_PACKAGE_NAME "python3-tabulon")
    set(CPACK_DEBIAN_PYTHON_DEB_PACKAGE_SECTION "python")
    set(CPACK_DEBIAN_PYTHON_DEB_DESCRIPTION
      "The Python 3 module tabulon: the tables of a dataset directory as pandas DataFrames, read
straight from the raw files, with the values and formats of the CSV tables Tabulon writes.")
    math(EXPR tabulon_python_next_minor "${Python3_VERSION_MINOR} + 1")
    set(tabulon_python_depends
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})"
      "python3 (<< ${Python3_VERSION_MAJOR}.${tabulon_python_next_minor})"
      python3-numpy python3-pandas)
    if(NOT TABULON_DPKG_SHLIBDEPS)
      # The module links the C++ runtime (dpkg-shlibdeps would find it and the versions).
      list(APPEND tabulon_python_depends libc6 libstdc++6)
    endif()
    list(JOIN tabulon_python_depends ", " CPACK_DEBIAN_PYTHON_DEB_PACKAGE_DEPENDS)
    # tabulon.dask, a cohort's tables on Dask, is there only with Dask.
    set(CPACK_DEBIAN_PYTHON_DEB_PACKAGE_SUGGESTS "python3-dask, python3-distributed, python3-mne")
  else()
    message(STATUS "The Python module is built for ${Python3_EXECUTABLE}, not Debian's own: no python3-tabulon "
      "package (configure with -DPython3_EXECUTABLE=/usr/bin/python3)")
  endif()
endif()

include(CPack)
