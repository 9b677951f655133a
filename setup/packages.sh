# Debian 12 packages the two entry scripts need. Sourced, not run.
# shellcheck shell=sh disable=SC2034

PQ_BUILD_PACKAGES="g++ cmake make pkg-config libgtkmm-3.0-dev"
PQ_TEST_PACKAGES="$PQ_BUILD_PACKAGES libgtest-dev libgmock-dev xvfb xauth xdotool imagemagick x11-apps
  librsvg2-common fonts-dejavu-core adwaita-icon-theme lighttpd perl libperl-critic-perl perltidy clang-format libmail-sendmail-perl desktop-file-utils
  openbox chromium nodejs python3 python3-html5lib shellcheck libperl-minimumversion-perl
  openssh-server openssh-client vsftpd curl openssl
  dbus at-spi2-core gir1.2-atspi-2.0 python3-gi
  apache2 apache2-suexec-pristine nginx fcgiwrap"
# .ci/run's fuzz target and sanitizer build: clang with its libFuzzer and
# sanitizer runtimes (only recommended by clang, so named here).
PQ_CI_PACKAGES="clang libclang-rt-14-dev"

# npm for the browser tests' packages (tests/npm-setup.sh); Debian packs
# it apart from nodejs, other node builds bring their own.
pq_need_npm() {
  command -v npm >/dev/null 2>&1 || pq_need_packages npm
}

# pq_need_packages PKG...: installs what is missing when run as root;
# otherwise prints the one apt-get line that is needed and stops.
pq_need_packages() {
  missing=""
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $pkg"
    fi
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
  else
    echo "Some Debian packages are missing. Install them with:"
    echo "  sudo apt-get install --no-install-recommends$missing"
    exit 1
  fi
}
