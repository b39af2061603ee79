# Build settings compiled into the program (src/config/build_config.*). With
# KESTRUNE_TEST_BED_DEFAULTS (on by default) they point at the local test bed (tools/testbed) so a
# fresh build plays offline; the desktop preset turns it off: the open community directory, whose
# picks make the first favorites, no default feeds, and no web address unless a packager sets one.
option(KESTRUNE_TEST_BED_DEFAULTS
       "Default directory, stations, feeds and web address at the local test bed (127.0.0.1:8000)" ON)

set(KESTRUNE_STATION_NAMES "Texas Country" "(- Radio Show Net -)" "Chicago Fusion Radio" "ESPN WWNB")
set(KESTRUNE_FEED_NAMES "Online Marketing with RSS Ray" "From Our Own Correspondent" "Point of Inquiry")

# Sets <prefix>DIRECTORY_HOST, <prefix>WEB_ADDRESS, <prefix>STATION_<n>_URL and
# <prefix>FEED_<n>_URL to their defaults with or without the test bed's.
function(kestrune_build_setting_defaults test_bed prefix)
  if(test_bed)
    set(bed "http://127.0.0.1:8000")
    set(${prefix}DIRECTORY_HOST "127.0.0.1:8000" PARENT_SCOPE)
    set(${prefix}WEB_ADDRESS "${bed}/" PARENT_SCOPE)
  else()
    set(${prefix}DIRECTORY_HOST "community" PARENT_SCOPE)
    set(${prefix}WEB_ADDRESS "" PARENT_SCOPE)
  endif()
  set(STATION_paths texas-country radio-show-net chicago-fusion espn-wwnb)
  set(FEED_paths feeds/online-marketing.xml feeds/own-correspondent.xml feeds/point-of-inquiry.xml)
  foreach(kind STATION FEED)
    set(n 0)
    foreach(path IN LISTS ${kind}_paths)
      math(EXPR n "${n} + 1")
      set(url "")
      if(test_bed)
        set(url "${bed}/${path}")
      endif()
      set(${prefix}${kind}_${n}_URL "${url}" PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

kestrune_build_setting_defaults(${KESTRUNE_TEST_BED_DEFAULTS} _kestrune_default_)
# The station directory: the service's "host[:port]", or "community" (the open community
# directory) or "community=https://HOST[:PORT]" (one of its servers).
set(KESTRUNE_DIRECTORY_HOST "${_kestrune_default_DIRECTORY_HOST}" CACHE STRING
    "Station directory: host[:port], community, or community=https://HOST[:PORT]")
set(KESTRUNE_WEB_ADDRESS "${_kestrune_default_WEB_ADDRESS}" CACHE STRING
    "The program's public home, shown in About and sent with an invitation (empty: none)")
foreach(kind STATION FEED)
  string(TOLOWER "${kind}" what)
  set(n 0)
  foreach(name IN LISTS KESTRUNE_${kind}_NAMES)
    math(EXPR n "${n} + 1")
    set(KESTRUNE_${kind}_${n}_URL "${_kestrune_default_${kind}_${n}_URL}" CACHE STRING
        "Default ${what}: ${name} (empty: none)")
  endforeach()
endforeach()

set(KESTRUNE_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/config/build_config.h.in"
               "${KESTRUNE_GENERATED_DIR}/kestrune/build_config.h" @ONLY)

# Writes `output`, the settings' translation unit, from <prefix>DIRECTORY_HOST ... as above; a
# default station or feed with an empty address is left out.
function(kestrune_write_build_settings output prefix)
  foreach(kind STATION FEED)
    set(n 0)
    set(kept 0)
    set(entries "")
    foreach(name IN LISTS KESTRUNE_${kind}_NAMES)
      math(EXPR n "${n} + 1")
      set(url "${${prefix}${kind}_${n}_URL}")
      if(NOT url STREQUAL "")
        string(APPEND entries "{\"${name}\", \"${url}\"}, ")
        math(EXPR kept "${kept} + 1")
      endif()
    endforeach()
    set(KESTRUNE_${kind}_COUNT ${kept})
    set(KESTRUNE_${kind}_ENTRIES "${entries}")
  endforeach()
  set(KESTRUNE_DIRECTORY_HOST "${${prefix}DIRECTORY_HOST}")
  set(KESTRUNE_WEB_ADDRESS "${${prefix}WEB_ADDRESS}")
  configure_file("${CMAKE_SOURCE_DIR}/src/config/build_config.cpp.in" "${output}" @ONLY)
endfunction()

kestrune_write_build_settings("${KESTRUNE_GENERATED_DIR}/build_config.cpp" KESTRUNE_)

# The settings the desktop preset builds with (its cache variables in CMakePresets.json, the
# rest at their defaults for that preset), so a test can check the program as that build makes it.
function(kestrune_write_desktop_build_settings output)
  file(READ "${CMAKE_SOURCE_DIR}/CMakePresets.json" presets)
  string(JSON count LENGTH "${presets}" configurePresets)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${i} name)
    if(name STREQUAL "desktop")
      string(JSON variables GET "${presets}" configurePresets ${i} cacheVariables)
    endif()
  endforeach()
  set(test_bed ON)
  string(JSON value ERROR_VARIABLE missing GET "${variables}" KESTRUNE_TEST_BED_DEFAULTS)
  if(NOT missing)
    set(test_bed ${value})
  endif()
  kestrune_build_setting_defaults(${test_bed} desktop_)
  foreach(setting DIRECTORY_HOST WEB_ADDRESS STATION_1_URL STATION_2_URL STATION_3_URL
                  STATION_4_URL FEED_1_URL FEED_2_URL FEED_3_URL)
    string(JSON value ERROR_VARIABLE missing GET "${variables}" KESTRUNE_${setting})
    if(NOT missing)
      set(desktop_${setting} "${value}")
    endif()
  endforeach()
  kestrune_write_build_settings("${output}" desktop_)
endfunction()
