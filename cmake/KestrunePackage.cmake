# The Debian package (cmake --build --preset package): kestrune_<version>_<arch>.deb with the
# program, the terminal player and the data under data/, installed under /usr.
#
# Depends: the shared libraries' packages (dpkg-shlibdeps), and the packages holding the
# GStreamer elements the player asks for by name at run time, which no linking reveals.

# The elements the player builds its pipelines from, the parsers decodebin finds for the stream
# formats it plays, and their decoders.
set(KESTRUNE_GST_ELEMENTS
    decodebin typefind audioconvert audioresample volume autoaudiosink
    mpegaudioparse mpg123audiodec aacparse avdec_aac oggdemux vorbisdec opusdec)

# Sets `out` to the Debian packages that hold `elements` on this machine, each once, sorted.
function(kestrune_gstreamer_packages out)
  find_program(GST_INSPECT gst-inspect-1.0)
  find_program(DPKG_QUERY dpkg-query)
  if(NOT GST_INSPECT OR NOT DPKG_QUERY)
    message(FATAL_ERROR "The package's dependencies need gst-inspect-1.0 and dpkg-query "
                        "(scripts/deps.sh installs them)")
  endif()
  set(packages "")
  foreach(element IN LISTS ARGN)
    execute_process(COMMAND "${GST_INSPECT}" "${element}"
                    OUTPUT_VARIABLE inspected RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX MATCH "Filename +([^\n]+)" found "${inspected}")
    if(failed OR NOT found)
      message(FATAL_ERROR "No installed GStreamer plugin has the element ${element}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" plugin)
    # On a merged /usr, GStreamer may name /lib where dpkg knows /usr/lib.
    file(REAL_PATH "${plugin}" plugin)
    execute_process(COMMAND "${DPKG_QUERY}" -S "${plugin}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX MATCH "^([^:,]+)" found "${owner}")
    if(failed OR NOT found)
      message(FATAL_ERROR "No Debian package holds ${plugin} (the element ${element})")
    endif()
    list(APPEND packages "${CMAKE_MATCH_1}")
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(SORT packages)
  set(${out} "${packages}" PARENT_SCOPE)
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Kestrune developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "internet-radio player")
# CPack puts the summary first and indents every line of this; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrune keeps a list of favorite internet-radio stations and plays one with
a single button. It speaks the SHOUTcast/ICY stream protocol itself, over
http or https, plays MP3, AAC and HE-AAC, Ogg Vorbis and Ogg Opus stations,
follows redirects and reconnects by itself when a station drops.

It searches the open community station directory, test-plays a found
station before adding it, adds stations by their stream address and keeps a
list of podcast feeds. kestrune-play plays a station in the terminal.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kestrune developers <kestrune@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTRUNE_PROJECT_HOME}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
kestrune_gstreamer_packages(gst_packages ${KESTRUNE_GST_ELEMENTS})
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${gst_packages}")
# Somewhere for the sound to go: the desktop's sound server, else ALSA.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-pulseaudio | gstreamer1.0-pipewire | gstreamer1.0-alsa")
include(CPack)
