# What `cmake --install` puts where (and so what the packages hold):
#   bin/Tabulon                  the tool (Tabulon.exe on Windows)
#   bin/tabulon                  a lowercase symbolic link to it (not on Windows or macOS, whose
#                                file systems do not tell the two names apart)
#   share/man/man1/tabulon.1     the manual page
#   share/doc/tabulon/           README.md, LICENSE, CHANGELOG.md
#   bin/tabulon_synth            the dataset synthesizer, only with -DTABULON_INSTALL_SYNTH=ON
# Tests and benchmarks are never installed. On Windows everything lies flat in the prefix
# (Tabulon.exe next to README.md, LICENSE and CHANGELOG.md), and there is no manual page.
include(GNUInstallDirs)

if(WIN32)
  set(TABULON_BIN_DIR .)
  set(TABULON_DOC_DIR .)
else()
  set(TABULON_BIN_DIR "${CMAKE_INSTALL_BINDIR}")
  set(TABULON_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tabulon")
endif()

install(TARGETS Tabulon RUNTIME DESTINATION "${TABULON_BIN_DIR}")
if(UNIX AND NOT APPLE)
  # Made in a directory of its own: next to the binary it would clash with it on a file system
  # that ignores case.
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/install-links")
  file(CREATE_LINK Tabulon "${PROJECT_BINARY_DIR}/install-links/tabulon" SYMBOLIC)
  install(FILES "${PROJECT_BINARY_DIR}/install-links/tabulon" DESTINATION "${TABULON_BIN_DIR}")
endif()
if(TABULON_INSTALL_SYNTH)
  install(TARGETS tabulon_synth RUNTIME DESTINATION "${TABULON_BIN_DIR}")
endif()

# The manual page carries the version and date of this build's project().
string(TIMESTAMP TABULON_MAN_DATE "%Y-%m-%d" UTC)
configure_file(doc/tabulon.1.in generated/tabulon.1 @ONLY)
if(NOT WIN32)
  install(FILES "${PROJECT_BINARY_DIR}/generated/tabulon.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

install(FILES README.md LICENSE CHANGELOG.md DESTINATION "${TABULON_DOC_DIR}")
