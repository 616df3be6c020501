# Checks the layers of the code from its includes (cmake -P, run as a test).
# The code is in units, each a folder (platform/ in rooms, a folder each),
# listed here from the bottom up. A file includes files of its own unit and
# of units below it only: never one above, nor one beside it. Only
# platform/ includes the system libraries' headers, and of platform/ not
# pixels/, which is plain arithmetic. No header includes itself through
# others.
# Usage: cmake -DSOURCE_DIR=<checkout> -P cmake/CheckLayers.cmake
if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(units
  platform/pixels    # blend kernels, the frame's scaler, changed rows, the window's fit
  platform/threads   # the helper thread
  platform/files     # files, PNG, Ogg checks, UTF-8
  platform/net       # network play's transport: ENet, the loopback pair
  platform/text      # the font face and the built-in font
  platform/input     # keyboard and mouse state, game controllers, the virtual pad
  platform/drawing   # Graphics, its textures, derived pictures, the frame output
  platform/quit      # the quit question in the window, the end signals
  platform/backend   # the backend interface, audio, the headless backend
  platform/window    # the SDL window backend, its state, the frame timer
  core
  effects
  battle
  planning
  screens
  computer  # the computer player: sees the screen, works the controls
  replay    # replays: their bytes, recording and playing a match again
  network  # the network match: its messages, the input stream, its screen
  shell)
set(rank 0)
foreach(unit IN LISTS units)
  string(MAKE_C_IDENTIFIER "${unit}" id)
  set(rank_${id} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
set(system_headers "^(SDL|png|zlib|ft2build|freetype|fontconfig|vorbis|ogg|hwy|enet)")

# The unit of a file: platform/<room> under platform/, else its folder.
function(unit_of path out)
  if(path MATCHES "^platform/([^/]+)/")
    set(${out} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    string(REGEX MATCH "^[^/]+" folder "${path}")
    set(${out} "${folder}" PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
set(headers "")
set(globs "")
foreach(unit IN LISTS units)
  list(APPEND globs "${SOURCE_DIR}/${unit}/*.h" "${SOURCE_DIR}/${unit}/*.cpp")
endforeach()
# Files in no unit (platform/ itself, a new folder) are faults too.
file(GLOB strays RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/platform/*.h"
     "${SOURCE_DIR}/platform/*.cpp")
foreach(stray IN LISTS strays)
  list(APPEND faults "${stray} lies in no room of platform/")
endforeach()
file(GLOB sources RELATIVE "${SOURCE_DIR}" ${globs})
foreach(source IN LISTS sources)
  unit_of("${source}" unit)
  string(MAKE_C_IDENTIFIER "${unit}" unit_id)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  set(targets "")
  foreach(line IN LISTS lines)
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      if(target MATCHES "^[^/]+\\.inc$")
        continue()  # made by the build (the window's icon)
      endif()
      if(NOT EXISTS "${SOURCE_DIR}/${target}")
        list(APPEND faults "${source} includes ${target}, which is not a file of the project")
        continue()
      endif()
      unit_of("${target}" target_unit)
      string(MAKE_C_IDENTIFIER "${target_unit}" target_id)
      if(NOT DEFINED rank_${target_id})
        list(APPEND faults "${source} includes ${target}, outside the layers")
      elseif(rank_${target_id} GREATER rank_${unit_id})
        list(APPEND faults "${source} includes ${target}, of ${target_unit}, which lies above ${unit}")
      endif()
      list(APPEND targets "${target}")
    elseif(line MATCHES "include[ \t]*<([^>]+)>")
      set(system "${CMAKE_MATCH_1}")
      if(system MATCHES "${system_headers}")
        if(NOT unit MATCHES "^platform/")
          list(APPEND faults "${source} includes <${system}>: only platform/ may")
        elseif(unit STREQUAL "platform/pixels" AND NOT system MATCHES "^hwy")
          list(APPEND faults "${source} includes <${system}>: pixels/ is plain arithmetic")
        endif()
      endif()
    endif()
  endforeach()
  if(source MATCHES "\\.h$")
    list(APPEND headers "${source}")
    string(MAKE_C_IDENTIFIER "${source}" id)
    set(includes_${id} "${targets}")
  endif()
endforeach()

# A header reached again from itself: depth-first search, white/grey/black.
function(visit header path)
  string(MAKE_C_IDENTIFIER "${header}" id)
  set(state_${id} grey PARENT_SCOPE)
  set(state_${id} grey)
  foreach(next IN LISTS includes_${id})
    if(NOT next MATCHES "\\.h$")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${next}" next_id)
    if(state_${next_id} STREQUAL "grey")
      set(loops "${loops};${path} -> ${next}" PARENT_SCOPE)
      set(loops "${loops};${path} -> ${next}")
    elseif(NOT state_${next_id} STREQUAL "black")
      visit("${next}" "${path} -> ${next}")
      set(loops "${loops}" PARENT_SCOPE)
      foreach(h IN LISTS headers)
        string(MAKE_C_IDENTIFIER "${h}" hid)
        set(state_${hid} "${state_${hid}}" PARENT_SCOPE)
      endforeach()
    endif()
  endforeach()
  set(state_${id} black PARENT_SCOPE)
endfunction()

set(loops "")
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER "${header}" id)
  if(NOT state_${id} STREQUAL "black")
    visit("${header}" "${header}")
  endif()
endforeach()
foreach(loop IN LISTS loops)
  if(loop)
    list(APPEND faults "a loop of includes: ${loop}")
  endif()
endforeach()

list(LENGTH headers header_count)
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Layers broken:\n  ${text}")
endif()
message(STATUS "Layers kept: ${header_count} headers, no include upwards, no loop")
