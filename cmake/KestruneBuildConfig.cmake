# Build settings compiled into kestrune/build_config.h. The defaults point at the local test bed
# (tools/testbed) so a fresh build plays offline; a packager sets the real addresses.
# The station directory: the service's "host[:port]", or "community" (the open community
# directory, as the desktop preset builds) or "community=https://HOST[:PORT]" (one of its servers).
set(KESTRUNE_DIRECTORY_HOST "127.0.0.1:8000" CACHE STRING
    "Station directory: host[:port], community, or community=https://HOST[:PORT]")
set(KESTRUNE_WEB_ADDRESS "http://127.0.0.1:8000/" CACHE STRING "Product web address")

set(KESTRUNE_STATION_1_URL "http://127.0.0.1:8000/texas-country" CACHE STRING "Default station: Texas Country")
set(KESTRUNE_STATION_2_URL "http://127.0.0.1:8000/radio-show-net" CACHE STRING "Default station: (- Radio Show Net -)")
set(KESTRUNE_STATION_3_URL "http://127.0.0.1:8000/chicago-fusion" CACHE STRING "Default station: Chicago Fusion Radio")
set(KESTRUNE_STATION_4_URL "http://127.0.0.1:8000/espn-wwnb" CACHE STRING "Default station: ESPN WWNB")

set(KESTRUNE_FEED_1_URL "http://127.0.0.1:8000/feeds/online-marketing.xml" CACHE STRING "Default feed: Online Marketing with RSS Ray")
set(KESTRUNE_FEED_2_URL "http://127.0.0.1:8000/feeds/own-correspondent.xml" CACHE STRING "Default feed: From Our Own Correspondent")
set(KESTRUNE_FEED_3_URL "http://127.0.0.1:8000/feeds/point-of-inquiry.xml" CACHE STRING "Default feed: Point of Inquiry")

set(KESTRUNE_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/config/build_config.h.in"
               "${KESTRUNE_GENERATED_DIR}/kestrune/build_config.h" @ONLY)
