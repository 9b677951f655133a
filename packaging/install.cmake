# cmake --install <build> --prefix <p>: the launchers in <p>/bin, the program
# and its commands in <p>/libexec/perl-qorver, the runtime tree each user
# copies on first start in <p>/share/perl-qorver/tree, a desktop entry and
# an icon. See packaging/launcher.sh for the per-user tree.
set(PQ_LIBEXEC libexec/perl-qorver)
set(PQ_SHARE share/perl-qorver)

install(TARGETS perl-qorver perl-qorver-compile RUNTIME DESTINATION ${PQ_LIBEXEC})
install(PROGRAMS tools/tryout/perl-qorver-tryout tools/publish/perl-qorver-publish DESTINATION ${PQ_LIBEXEC})
foreach(command perl-qorver perl-qorver-compile perl-qorver-tryout perl-qorver-publish)
  install(PROGRAMS packaging/launcher.sh DESTINATION bin RENAME ${command})
endforeach()

# The shipped tree: data/ without the files that only keep empty folders in
# git, and without anything a local run left in output/ or proj/; then the
# script templates the build assembles. The REGEX is matched against full
# source paths, so it is anchored to this data folder (its path escaped):
# a checkout that itself sits in a folder named proj or output keeps its
# tree.
string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" pq_data_regex "${CMAKE_CURRENT_SOURCE_DIR}/data")
install(DIRECTORY data/ DESTINATION ${PQ_SHARE}/tree
  PATTERN ".keep" EXCLUDE
  REGEX "^${pq_data_regex}/(output/[^/]+|proj)/[^/]+$" EXCLUDE)
install(DIRECTORY ${PQ_STAGE}/templates/ DESTINATION ${PQ_SHARE}/tree/templates)
install(CODE "file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PQ_SHARE}/VERSION\" \"${PROJECT_VERSION}\\n\")")

install(CODE "
  set(PQ_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/perl-qorver.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/perl-qorver.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/perl-qorver.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
")
install(FILES packaging/perl-qorver.png DESTINATION share/icons/hicolor/48x48/apps)
