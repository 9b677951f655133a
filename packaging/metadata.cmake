# SPDX-License-Identifier: MIT
# What describes the program to a desktop, a software centre and man: the
# icon rendered from its SVG at every hicolor size (staged beside the
# program too, for the window icon), the man pages and the AppStream
# metainfo, each carrying the project's version.
set(PQ_RELEASE_DATE 2026-12-19)
# The program's public home and its AppStream id. Both are placeholders
# until the project has a home of its own; set them when releasing.
set(PQ_HOME_URL "https://perl-qorver.example.org" CACHE STRING "The program's home page (AppStream, package)")
set(PQ_APP_ID "org.example.perl_qorver" CACHE STRING "The AppStream component id")

find_program(PQ_RSVG_CONVERT rsvg-convert REQUIRED)
set(PQ_ICON_SIZES 16 24 32 48 64 128 256)
set(PQ_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/perl-qorver.svg)
set(PQ_ICONS ${PQ_STAGE}/icons/hicolor)
set(pq_icon_files ${PQ_ICONS}/scalable/apps/perl-qorver.svg)
add_custom_command(
  OUTPUT ${PQ_ICONS}/scalable/apps/perl-qorver.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${PQ_ICON_SVG} ${PQ_ICONS}/scalable/apps/perl-qorver.svg
  DEPENDS ${PQ_ICON_SVG})
foreach(size ${PQ_ICON_SIZES})
  set(png ${PQ_ICONS}/${size}x${size}/apps/perl-qorver.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PQ_ICONS}/${size}x${size}/apps
    COMMAND ${PQ_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${PQ_ICON_SVG}
    DEPENDS ${PQ_ICON_SVG}
    COMMENT "Rendering the ${size}x${size} icon")
  list(APPEND pq_icon_files ${png})
endforeach()

# Man pages, compressed as Debian wants them.
set(PQ_MAN ${CMAKE_BINARY_DIR}/man)
set(pq_man_files)
foreach(command perl-qorver perl-qorver-compile perl-qorver-tryout perl-qorver-publish)
  configure_file(packaging/man/${command}.1.in ${PQ_MAN}/${command}.1 @ONLY)
  add_custom_command(
    OUTPUT ${PQ_MAN}/${command}.1.gz
    COMMAND gzip -9nf -k ${PQ_MAN}/${command}.1
    DEPENDS ${PQ_MAN}/${command}.1)
  list(APPEND pq_man_files ${PQ_MAN}/${command}.1.gz)
endforeach()

set(PQ_METAINFO ${CMAKE_BINARY_DIR}/${PQ_APP_ID}.metainfo.xml)
configure_file(packaging/perl-qorver.metainfo.xml.in ${PQ_METAINFO} @ONLY)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.Debian.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)

add_custom_target(metadata ALL DEPENDS ${pq_icon_files} ${pq_man_files} ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
