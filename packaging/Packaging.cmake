# Installation layout and the Debian package.
#
#   <prefix>/lib/veltrana/     the programs and the modules they open, side by side
#   <prefix>/share/veltrana/   the installation defaults (deploy/)
#   <prefix>/bin/veltrana      the launcher: lays out the user's copy and starts it
#   <prefix>/share/applications, share/icons/hicolor, share/man/man1, share/doc/veltrana
#
# `cpack -G DEB` in a release build tree makes the package (scripts/package-deb.sh).

include(GNUInstallDirs)

set(VLT_INSTALL_PROGRAMDIR "lib/veltrana" CACHE STRING "Folder of the installed programs and modules, under the prefix")
set(VLT_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/veltrana" CACHE STRING "Folder of the installation defaults, under the prefix")
# The launcher finds the programs and defaults relative to itself: CPack installs under its own
# prefix, and the tree may be moved.
file(RELATIVE_PATH VLT_LAUNCHER_TO_PROGRAMS /p/${CMAKE_INSTALL_BINDIR} /p/${VLT_INSTALL_PROGRAMDIR})
file(RELATIVE_PATH VLT_LAUNCHER_TO_DATA /p/${CMAKE_INSTALL_BINDIR} /p/${VLT_INSTALL_DATADIR})

set(VLT_PACKAGE_MAINTAINER "Veltrana maintainers <maintainers@veltrana.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(vlt_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(vlt_packaging_out ${PROJECT_BINARY_DIR}/packaging)

# The launcher and the installation defaults.
configure_file(${vlt_packaging_dir}/veltrana.in ${vlt_packaging_out}/veltrana @ONLY)
install(PROGRAMS ${vlt_packaging_out}/veltrana DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/deploy/veltrana.conf ${PROJECT_SOURCE_DIR}/deploy/Interface.txt
              ${PROJECT_SOURCE_DIR}/deploy/PatternList.txt
        DESTINATION ${VLT_INSTALL_DATADIR})

# Desktop entry, icons and manual page.
install(FILES ${vlt_packaging_dir}/veltrana.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${vlt_packaging_dir}/veltrana.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(vlt_icon_sizes 16 22 24 32 48 64 128 256)
find_program(VLT_RSVG_CONVERT rsvg-convert)
if(VLT_RSVG_CONVERT)
    set(vlt_icon_files)
    foreach(size IN LISTS vlt_icon_sizes)
        set(png ${vlt_packaging_out}/icons/${size}x${size}/veltrana.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${vlt_packaging_out}/icons/${size}x${size}
            COMMAND ${VLT_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${vlt_packaging_dir}/veltrana.svg
            DEPENDS ${vlt_packaging_dir}/veltrana.svg
            COMMENT "Rendering the ${size}x${size} icon"
            VERBATIM)
        list(APPEND vlt_icon_files ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(vlt_icons ALL DEPENDS ${vlt_icon_files})
else()
    message(STATUS "rsvg-convert not found (librsvg2-bin): the installation gets the scalable icon only")
endif()

# Documentation the package carries: the copyright, the changelog and the manual page, compressed
# as Debian wants them (no time stamp in the gzip header, so rebuilds are identical).
string(TIMESTAMP vlt_package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${vlt_packaging_dir}/changelog.in ${vlt_packaging_out}/changelog @ONLY)
find_program(VLT_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${vlt_packaging_out}/changelog.gz ${vlt_packaging_out}/veltrana.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${vlt_packaging_dir}/veltrana.1 ${vlt_packaging_out}/veltrana.1
    COMMAND ${VLT_GZIP} -9 -n -f -k ${vlt_packaging_out}/changelog ${vlt_packaging_out}/veltrana.1
    DEPENDS ${vlt_packaging_out}/changelog ${vlt_packaging_dir}/veltrana.1
    VERBATIM)
add_custom_target(vlt_package_docs ALL DEPENDS ${vlt_packaging_out}/changelog.gz ${vlt_packaging_out}/veltrana.1.gz)
install(FILES ${vlt_packaging_dir}/copyright ${vlt_packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrana)
install(FILES ${vlt_packaging_out}/veltrana.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vlt_packaging_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME veltrana)

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "veltrana")
set(CPACK_PACKAGE_VENDOR "Veltrana")
set(CPACK_PACKAGE_CONTACT "${VLT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal-data scanner for desktop PCs")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VLT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# CPack puts the summary above this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veltrana scans the files of a PC (documents, images and archives) for Korean
personal-data patterns such as resident registration, passport,
driver-licence, business-registration and credit-card numbers, records what
it finds, and keeps (encrypts), restores or securely deletes the detected
files. It lives in the tray, scans on a schedule and works stand-alone or
linked to a management server. The user interface is Korean.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The modules beside the programs are ours: dpkg-shlibdeps resolves them there instead of asking
# for a package that provides them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${VLT_INSTALL_PROGRAMDIR}")
# Opened at run time rather than linked: the OCR languages and the Korean user-interface font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-kor, tesseract-ocr-eng, fonts-nanum | fonts-noto-cjk")
include(CPack)
