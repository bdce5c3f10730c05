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

# The manual page carries the version and date of this build's project(); its option list is
# made from the option table by tabulon_manual_page (a cross build, whose programs cannot run
# here, installs no manual page).
string(TIMESTAMP TABULON_MAN_DATE "%Y-%m-%d" UTC)
configure_file(doc/tabulon.1.in generated/tabulon.1.template @ONLY)
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(tabulon_manual_page tools/manual_page/main.cpp)
  target_link_libraries(tabulon_manual_page PRIVATE tabulon_cli tabulon_warnings)
  add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/generated/tabulon.1"
    COMMAND tabulon_manual_page "${PROJECT_BINARY_DIR}/generated/tabulon.1.template"
            "${PROJECT_BINARY_DIR}/generated/tabulon.1"
    DEPENDS tabulon_manual_page "${PROJECT_BINARY_DIR}/generated/tabulon.1.template"
    COMMENT "The manual page, its option list from the option table")
  add_custom_target(tabulon_manual ALL DEPENDS "${PROJECT_BINARY_DIR}/generated/tabulon.1")
endif()
if(NOT WIN32)
  install(FILES "${PROJECT_BINARY_DIR}/generated/tabulon.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

install(FILES README.md LICENSE CHANGELOG.md DESTINATION "${TABULON_DOC_DIR}")
