# Installation (GNUInstallDirs) and the Debian package (CPack).
#
# Layout under the prefix:
#   bin/telvane, bin/telvane-cli, bin/telvane-sim
#   <libdir>/telvane/        the application's private libraries (libapp_core, libapp and, when
#                            built, the RAW library libtelvane_image_utils) - RUNPATH $ORIGIN-based
#   share/applications/      the desktop entry (with the "Try the Demo" action)
#   share/metainfo/          the AppStream metainfo
#   share/icons/hicolor/     the application icon: scalable SVG and PNGs rendered at build time
#   share/man/man1/          manual pages generated from the programs' --help
#   share/doc/telvane/       copyright and changelog
#
# Targets that join later are picked up here when they exist, so this file stays the one place to
# look at. `telvane_installables` builds everything that is installed (the package check builds it
# instead of the whole tree); `cmake --install` and `cpack` do not build anything themselves.
include(GNUInstallDirs)

set(TELVANE_APP_ID "org.telvane.Telvane")
set(TELVANE_HOMEPAGE "https://telvane.org/" CACHE STRING "Home page named by the package and the metainfo")
set(TELVANE_SCREENSHOT_BASE "https://telvane.org/screenshots" CACHE STRING
    "Address of the folder that serves docs/screenshots/*.png, for the metainfo")
set(TELVANE_MAINTAINER_EMAIL "maintainers@telvane.org" CACHE STRING "Package maintainer's address")
set(TELVANE_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/telvane")
# Installing never rebuilds the whole tree (tests and benchmarks are not installed).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(_pkg "${CMAKE_SOURCE_DIR}/packaging/linux")
set(_gen "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${_gen}")
set(_installables)

# --- programs and libraries -------------------------------------------------------------------
# The executables find the private libraries through $ORIGIN; libapp finds libapp_core (and the
# RAW library) beside itself. telvane-sim links no private library and carries no RUNPATH.
set(_origin_libdir "$ORIGIN/../${TELVANE_PRIVATE_LIBDIR}")
foreach(t telvane telvane-cli)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "${_origin_libdir}")
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND _installables ${t})
  endif()
endforeach()
if(TARGET telvane-sim)
  install(TARGETS telvane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND _installables telvane-sim)
endif()
foreach(t app_core app telvane_stack telvane_image_utils)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    # Shared objects are not executables: 0644.
    install(TARGETS ${t} LIBRARY DESTINATION ${TELVANE_PRIVATE_LIBDIR}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND _installables ${t})
  endif()
endforeach()

# --- desktop entry, metainfo, documents -------------------------------------------------------
configure_file("${_pkg}/${TELVANE_APP_ID}.metainfo.xml.in" "${_gen}/${TELVANE_APP_ID}.metainfo.xml" @ONLY)
configure_file("${_pkg}/copyright" "${_gen}/copyright" @ONLY)
configure_file("${_pkg}/changelog.in" "${_gen}/changelog" @ONLY)
install(FILES "${_pkg}/${TELVANE_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${_gen}/${TELVANE_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${_gen}/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telvane)

# --- generated files: icons, manual pages, compressed changelog ---------------------------------
set(_icon_svg "${CMAKE_SOURCE_DIR}/assets/app/telvane.svg")
set(_generated)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(_png "${_gen}/icons/${size}x${size}/${TELVANE_APP_ID}.png")
    add_custom_command(OUTPUT "${_png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_gen}/icons/${size}x${size}"
      COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} -o "${_png}" "${_icon_svg}"
      DEPENDS "${_icon_svg}" VERBATIM)
    list(APPEND _generated "${_png}")
    install(FILES "${_png}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): only the SVG icon is installed")
endif()
install(FILES "${_icon_svg}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME "${TELVANE_APP_ID}.svg")

find_program(HELP2MAN help2man)
if(HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  # Generated from the programs' own --help and --version, so they list exactly the options that
  # exist.
  set(_man_telvane "Desktop companion of a Wi-Fi smart telescope")
  set(_man_telvane-cli "Command-line companion of a Wi-Fi smart telescope")
  set(_man_telvane-sim "Simulated Wi-Fi smart telescope on loopback")
  foreach(t telvane telvane-cli telvane-sim)
    if(TARGET ${t})
      set(_man "${_gen}/man/${t}.1")
      add_custom_command(OUTPUT "${_man}.gz"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_gen}/man"
        COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_STATE_HOME QT_QPA_PLATFORM=offscreen
                ASAN_OPTIONS=detect_leaks=0
                "${HELP2MAN}" --no-info --section=1 "--name=${_man_${t}}"
                "--version-string=${TELVANE_VERSION_TEXT}"
                "--include=${_pkg}/man/${t}.h2m" --output=${_man} "$<TARGET_FILE:${t}>"
        COMMAND gzip -9nf "${_man}"
        DEPENDS ${t} "${_pkg}/man/${t}.h2m" VERBATIM)
      list(APPEND _generated "${_man}.gz")
      install(FILES "${_man}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
else()
  message(WARNING "help2man not found: the manual pages are not built")
endif()

add_custom_command(OUTPUT "${_gen}/changelog.gz"
  COMMAND gzip -9nc "${_gen}/changelog" > "${_gen}/changelog.gz"
  DEPENDS "${_gen}/changelog" VERBATIM)
list(APPEND _generated "${_gen}/changelog.gz")
install(FILES "${_gen}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telvane)

# The sanitizer build is for the tests only: its icons and manual pages would serve nobody.
if(TELVANE_SANITIZE)
  add_custom_target(telvane_packaging_files DEPENDS ${_generated})
else()
  add_custom_target(telvane_packaging_files ALL DEPENDS ${_generated})
endif()
add_custom_target(telvane_installables DEPENDS ${_installables} telvane_packaging_files)

# --- Debian package ---------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME "telvane")
set(CPACK_PACKAGE_VENDOR "Telvane developers")
set(CPACK_PACKAGE_VERSION "${TELVANE_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion of a Wi-Fi smart telescope")
set(CPACK_PACKAGE_DESCRIPTION
    "Telvane finds a smart telescope on its own Wi-Fi network or on a USB cable,\n\
connects to it, shows its state and gives it commands. It browses, copies and\n\
deletes the pictures and videos stored on the telescope, exports everything at\n\
once, upgrades the telescope's firmware and converts RAW pictures.\n\
\n\
The package holds the desktop application, the command-line companion\n\
telvane-cli and the telescope simulator telvane-sim.")
set(CPACK_PACKAGE_CONTACT "Telvane developers <${TELVANE_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TELVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the private libraries inside the package (relative to the staging root).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "usr/${TELVANE_PRIVATE_LIBDIR}")
# Loaded as plug-ins, so no linked library names them: the windowing system plug-ins (the SVG
# icon engine comes with libqt6svg6, which the app links) and the SQLite driver of the copy
# records.
# Plugins are loaded at run time, so shlibdeps cannot see them: the video player's GStreamer
# elements (HTTP source, MP4 demuxer, H.264 parser and decoder, converters, audio sink).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "network-manager")
include(CPack)
