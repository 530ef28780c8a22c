# What kind of build this is. A build for players is declared with -DTROVAN_RELEASE=ON; every other
# build is a development build, and says so at configure time.
#
# A release build must name where its launchers ask for the package: TROVAN_NOTICE_HOST set to a
# host that is not this machine (not empty, not localhost, not 127.0.0.0/8, not ::1, not 0.0.0.0).
# A launcher asking 127.0.0.1 asks whatever program of the player's machine listens on port 8001,
# so such a build can only ever be a development build. The publisher's public key is the release
# build's other requirement: where the signing settings define TROVAN_PUBLISHER_KEY before this
# file is included, a release build needs it set as well (a build without it is a development
# build there too).
#
# trovan_check_build_kind() stops the configuration of a release build that lacks either, and
# otherwise tells which kind of build this is. tests/cmake runs it in script mode with each setting.

option(TROVAN_RELEASE "A build for players: needs a notice host that is not this machine, and the publisher's key" OFF)

# True in out_var when the host names this machine (or nothing).
function(trovan_host_is_local host out_var)
  string(TOLOWER "${host}" name)
  string(STRIP "${name}" name)
  string(REGEX REPLACE "^\\[(.*)\\]$" "\\1" name "${name}")  # [::1]
  string(REGEX REPLACE "\\.$" "" name "${name}")              # a fully qualified "localhost."
  set(local FALSE)
  if(name STREQUAL "" OR name STREQUAL "localhost" OR name MATCHES "\\.localhost$" OR
     name MATCHES "^127\\.[0-9.]+$" OR name MATCHES "^0+(\\.0+)*$" OR
     name MATCHES "^(0*:)+:?0*1$" OR name MATCHES "^::$" OR name MATCHES "^::ffff:127\\.")
    set(local TRUE)
  endif()
  set(${out_var} ${local} PARENT_SCOPE)
endfunction()

function(trovan_check_build_kind)
  trovan_host_is_local("${TROVAN_NOTICE_HOST}" local_host)
  if(TROVAN_RELEASE)
    if(local_host)
      message(FATAL_ERROR "TROVAN_RELEASE=ON needs the notice service's host: TROVAN_NOTICE_HOST is "
                          "'${TROVAN_NOTICE_HOST}', which is this machine (configure with "
                          "-DTROVAN_NOTICE_HOST=notice.example.com)")
    endif()
    # The publisher's key, where the signing settings are part of the build.
    if(DEFINED TROVAN_PUBLISHER_KEY AND NOT TROVAN_PUBLISHER_KEY)
      message(FATAL_ERROR "TROVAN_RELEASE=ON needs the publisher's public key (TROVAN_PUBLISHER_KEY)")
    endif()
    message(STATUS "Release build: notice service at ${TROVAN_NOTICE_HOST}")
  elseif(local_host)
    message(WARNING "Development build: its launchers ask the notice service at "
                    "'${TROVAN_NOTICE_HOST}' on this machine. Not for players: a build for players "
                    "is configured with -DTROVAN_RELEASE=ON -DTROVAN_NOTICE_HOST=<host>.")
  else()
    message(STATUS "Development build (TROVAN_RELEASE is OFF): notice service at ${TROVAN_NOTICE_HOST}")
  endif()
endfunction()

# The home page the launcher's button opens: TROVAN_HOME_PAGE, an http or https address opened by
# the system's handler for it. Not set, a development build opens https://example.com/ (a name
# kept for examples) and a release build leaves the button doing nothing, so that no build for
# players opens a page its publisher did not choose. Anything but an http(s) address stops the
# configuration. Sets TROVAN_HOME_PAGE_ADDRESS in the caller's scope to what the build opens.
function(trovan_home_page)
  set(address "${TROVAN_HOME_PAGE}")
  if(address STREQUAL "")
    if(TROVAN_RELEASE)
      message(STATUS "Release build without TROVAN_HOME_PAGE: the launcher's home page button does nothing")
    else()
      set(address "https://example.com/")
      message(STATUS "Development build: the home page button opens ${address}")
    endif()
  elseif(NOT address MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://[A-Za-z0-9.-]+(:[0-9]+)?([/?#][!#$%&'()*+,./0-9:=?@A-Z_a-z~-]*)?$")
    message(FATAL_ERROR "TROVAN_HOME_PAGE must be an http or https address, not '${TROVAN_HOME_PAGE}'")
  else()
    message(STATUS "The home page button opens ${address}")
  endif()
  set(TROVAN_HOME_PAGE_ADDRESS "${address}" PARENT_SCOPE)
endfunction()
