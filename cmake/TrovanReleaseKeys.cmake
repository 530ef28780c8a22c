# The release keys built into the launcher, the entrance and qxupdate, and the settings that go
# with them. They reach the code through a generated header, trust/release_settings.h (only the
# trovan_trust library includes it).
#
# A publisher's release build names its public key, a file in minisign's public key format as
# `qxsign keygen` writes it ("untrusted comment: ..." line, then one base64 line):
#   cmake --preset default -DTROVAN_PUBLISHER_KEY=/path/publisher.pub
#         [-DTROVAN_RECOVERY_KEY=/path/recovery.pub]
# The recovery key is a second key, kept offline, that the programs accept as well: a publisher
# whose everyday key is lost or exposed signs with it, and ships a build with a new key pair.
#
# A build given no publisher's key is a development build: at the first configure it makes its own
# key pair in TROVAN_DEV_KEY_DIR (outside the source tree; the secret key unencrypted), with a
# small host program compiled against the host's libsodium (cmake/dev_keygen.c). Later configures
# keep that pair, so everything signed with it stays valid. Tests and the demo sign with it.
set(TROVAN_PUBLISHER_KEY "" CACHE FILEPATH "Publisher's public key (minisign format); empty: development build")
set(TROVAN_RECOVERY_KEY "" CACHE FILEPATH "Publisher's offline recovery public key (minisign format); optional")
set(TROVAN_DEV_KEY_DIR "${CMAKE_BINARY_DIR}/dev-key" CACHE PATH "Where a development build keeps its own key pair")
# What a configuration without a release statement gets: require (refused), first-use (accepted
# until a signed configuration has been accepted once on that machine), off (accepted: the old
# behaviour, for tests of that path). A statement that is present and fails is refused always.
set(TROVAN_UNSIGNED_POLICY "require" CACHE STRING "Unsigned configurations: require, first-use or off")
set_property(CACHE TROVAN_UNSIGNED_POLICY PROPERTY STRINGS require first-use off)
# No statement with a lower serial is accepted, whatever the machine's trust file says.
set(TROVAN_MINIMUM_SERIAL "0" CACHE STRING "Lowest release serial the programs accept")

if(NOT TROVAN_UNSIGNED_POLICY MATCHES "^(require|first-use|off)$")
  message(FATAL_ERROR "TROVAN_UNSIGNED_POLICY is '${TROVAN_UNSIGNED_POLICY}': use require, first-use or off")
endif()
if(NOT TROVAN_MINIMUM_SERIAL MATCHES "^(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?)$")
  message(FATAL_ERROR "TROVAN_MINIMUM_SERIAL is '${TROVAN_MINIMUM_SERIAL}': a decimal number of at most 19 digits")
endif()

# The base64 line of a minisign public key file: "Ed", key id and key (42 bytes, 56 characters,
# starting "RW").
function(trovan_read_public_key file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Public key file '${file}' does not exist")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" lines LIMIT_COUNT 4)
  set(key "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^RW[A-Za-z0-9+/]+$")
      string(LENGTH "${line}" length)
      if(length EQUAL 56)
        set(key "${line}")
      endif()
    endif()
  endforeach()
  if(key STREQUAL "")
    message(FATAL_ERROR "'${file}' is not a public key in minisign's format (an Ed25519 key line of 56 characters starting RW)")
  endif()
  set(${out} "${key}" PARENT_SCOPE)
endfunction()

if(TROVAN_PUBLISHER_KEY)
  set(TROVAN_DEVELOPMENT_BUILD OFF)
  trovan_read_public_key("${TROVAN_PUBLISHER_KEY}" publisher_key)
  set(release_keys "${publisher_key}")
  if(TROVAN_RECOVERY_KEY)
    trovan_read_public_key("${TROVAN_RECOVERY_KEY}" recovery_key)
    list(APPEND release_keys "${recovery_key}")
  endif()
else()
  if(TROVAN_RECOVERY_KEY)
    message(FATAL_ERROR "TROVAN_RECOVERY_KEY needs TROVAN_PUBLISHER_KEY as well")
  endif()
  set(TROVAN_DEVELOPMENT_BUILD ON)
  set(TROVAN_DEV_PUBLIC_KEY "${TROVAN_DEV_KEY_DIR}/dev.pub")
  set(TROVAN_DEV_SECRET_KEY "${TROVAN_DEV_KEY_DIR}/dev.key")
  if(NOT EXISTS "${TROVAN_DEV_PUBLIC_KEY}" OR NOT EXISTS "${TROVAN_DEV_SECRET_KEY}")
    # The host's compiler, not the cross compiler this project builds with.
    find_program(TROVAN_HOST_CC NAMES cc gcc)
    if(NOT TROVAN_HOST_CC OR NOT EXISTS /usr/include/sodium.h)
      message(FATAL_ERROR "A development build makes its key pair with the host's C compiler and libsodium "
                          "(libsodium-dev): run scripts/setup, or name a publisher's key (TROVAN_PUBLISHER_KEY)")
    endif()
    set(keygen "${CMAKE_BINARY_DIR}/host/dev-keygen")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/host" "${TROVAN_DEV_KEY_DIR}")
    execute_process(COMMAND "${TROVAN_HOST_CC}" -O2 "${PROJECT_SOURCE_DIR}/cmake/dev_keygen.c" -lsodium -o "${keygen}"
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Compiling the development key generator failed:\n${errors}")
    endif()
    # Written under temporary names and renamed, so an interrupted configure never leaves half a pair.
    execute_process(COMMAND "${keygen}" "${TROVAN_DEV_PUBLIC_KEY}.new" "${TROVAN_DEV_SECRET_KEY}.new"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Making the development key pair in ${TROVAN_DEV_KEY_DIR} failed")
    endif()
    file(RENAME "${TROVAN_DEV_SECRET_KEY}.new" "${TROVAN_DEV_SECRET_KEY}")
    file(RENAME "${TROVAN_DEV_PUBLIC_KEY}.new" "${TROVAN_DEV_PUBLIC_KEY}")
    message(STATUS "Development build: made its key pair in ${TROVAN_DEV_KEY_DIR}")
  endif()
  trovan_read_public_key("${TROVAN_DEV_PUBLIC_KEY}" dev_key)
  set(release_keys "${dev_key}")
endif()

set(key_literals "")
foreach(key IN LISTS release_keys)
  string(APPEND key_literals "    \"${key}\",\n")
endforeach()
if(TROVAN_DEVELOPMENT_BUILD)
  set(development_value true)
else()
  set(development_value false)
endif()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/trust/release_settings.h" @ONLY CONTENT [[
#pragma once

// Made by cmake/TrovanReleaseKeys.cmake from the build's settings: change them there, never here.

#include <cstdint>

namespace trust_settings {

// The base64 lines of the public keys a release statement may be signed with.
inline constexpr const char* kPublicKeys[] = {
@key_literals@};
// "require", "first-use" or "off".
inline constexpr char kUnsignedPolicy[] = "@TROVAN_UNSIGNED_POLICY@";
inline constexpr uint64_t kMinimumSerial = @TROVAN_MINIMUM_SERIAL@ULL;
// True when the key is the build's own development key pair rather than a publisher's.
inline constexpr bool kDevelopmentKey = @development_value@;

}  // namespace trust_settings
]])
