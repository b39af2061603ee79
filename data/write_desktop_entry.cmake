# Run at install time: writes the menu entry for the prefix of the install being made.
#   KESTRUNE_DESKTOP_TEMPLATE  kestrune.desktop.in
#   KESTRUNE_DESKTOP_ENTRY     where the entry is written
#   KESTRUNE_BINDIR            the program's folder, relative to the prefix or absolute
if(IS_ABSOLUTE "${KESTRUNE_BINDIR}")
  set(bin "${KESTRUNE_BINDIR}")
else()
  set(bin "${CMAKE_INSTALL_PREFIX}/${KESTRUNE_BINDIR}")
endif()
if(bin STREQUAL "/usr/bin")
  set(KESTRUNE_EXEC kestrune)
elseif(bin MATCHES "^[A-Za-z0-9/._+-]+$")
  set(KESTRUNE_EXEC "${bin}/kestrune")
elseif(NOT bin MATCHES "[\"`$%\\\\]")
  # Blanks and the like are taken inside double quotes; these four would need escapes of
  # their own, and the percent sign is a field code.
  set(KESTRUNE_EXEC "\"${bin}/kestrune\"")
else()
  message(WARNING "The menu entry names kestrune without its folder, ${bin}: the folder holds "
                  "characters a menu entry cannot carry")
  set(KESTRUNE_EXEC kestrune)
endif()
configure_file("${KESTRUNE_DESKTOP_TEMPLATE}" "${KESTRUNE_DESKTOP_ENTRY}" @ONLY)
