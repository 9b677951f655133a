# SPDX-License-Identifier: MIT
# cmake --build <build> --target package: the Debian package
# perl-qorver_<version>-1_<arch>.deb from the install tree under /usr, its
# library dependencies found by dpkg-shlibdeps, binaries stripped.
# tests/package/package_test.sh checks it with lintian and installs it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME perl-qorver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes ready-to-install Perl CGI scripts for a small web site")
# CPack puts the summary on the Description line and indents each line of
# this text by one space; "." stands for an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Perl-qorver is a desktop program that writes the Perl CGI scripts a small
web site needs: a feedback form, a tell-a-friend page, a mailing list, a
site search, a message board, a guestbook and a member login.
.
Next to each script it writes the HTML snippets to paste into the site's
pages and an install guide that needs no shell on the server. The scripts
use Perl's core modules only.
.
perl-qorver-compile writes the scripts of a saved project without the
window, perl-qorver-tryout serves them on a local web site to try them in
a browser before uploading, and perl-qorver-publish uploads them to the
web host.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Perl-qorver developers <perl-qorver@example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PQ_HOME_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The try-out and publish commands are Perl; the first serves with
# lighttpd, the second uploads with sftp or curl.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "perl")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lighttpd, openssh-client | curl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
