# Packages made by `cpack` in the build directory: a Debian package and a .tar.gz on Linux, a .zip
# on Windows. They hold exactly what the install rules install.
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

# Debian: the C++ runtime is linked into the binary, so the C library is the only dependency;
# dpkg-shlibdeps (package dpkg-dev) finds its version when present.
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
find_program(TABULON_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TABULON_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()

include(CPack)
