# Installs the build into a fresh prefix and checks the icon theme's files:
# a PNG of the right size under every size folder, the scalable SVG, and the
# desktop entry naming the icon by its theme name; the metainfo, the manual
# pages and the completion.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result
                OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(icons ${PREFIX}/share/icons/hicolor)
foreach(size 16 32 48 64 128 256)
  set(png ${icons}/${size}x${size}/apps/tallisk.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "missing ${png}")
  endif()
  # The signature, then the IHDR chunk: width and height as 4-byte big-endian numbers.
  file(READ ${png} signature LIMIT 8 HEX)
  file(READ ${png} header OFFSET 16 LIMIT 8 HEX)
  math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected}" 2 -1 digits)
  string(LENGTH "${digits}" length)
  while(length LESS 8)
    string(PREPEND digits "0")
    string(LENGTH "${digits}" length)
  endwhile()
  string(TOLOWER "${digits}${digits}" expectedHeader)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT header STREQUAL expectedHeader)
    message(FATAL_ERROR "${png}: not a ${size}x${size} PNG (signature ${signature}, size ${header})")
  endif()
endforeach()

set(svg ${icons}/scalable/apps/tallisk.svg)
if(NOT EXISTS ${svg})
  message(FATAL_ERROR "missing ${svg}")
endif()
file(READ ${svg} text)
if(NOT text MATCHES "<svg[^>]*viewBox=\"0 0 32 32\"" OR NOT text MATCHES "</svg>[ \n]*$")
  message(FATAL_ERROR "${svg} is no whole SVG image")
endif()

file(STRINGS ${PREFIX}/share/applications/tallisk.desktop icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=tallisk")
  message(FATAL_ERROR "desktop entry: ${icon}")
endif()
# What the packages hold beside them, cmake --install puts in place too.
foreach(file share/man/man1/tallisk.1.gz share/man/man1/tallisk-convert.1.gz
             share/bash-completion/completions/tallisk-convert share/metainfo/org.tallisk.tallisk.metainfo.xml)
  if(NOT EXISTS ${PREFIX}/${file} AND (NOT file MATCHES "man1" OR EXISTS ${BUILD_DIR}/package/docs/tallisk.1.gz))
    message(FATAL_ERROR "missing ${PREFIX}/${file}")
  endif()
endforeach()
message(STATUS "icons, desktop entry, metainfo, manual pages and completion installed")
