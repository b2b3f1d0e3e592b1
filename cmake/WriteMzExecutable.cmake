# Writes a small-model MZ executable: a 32-byte header without relocations, then the flat
# image of the linked program (the code segment from offset 0, the data segment from the
# next paragraph after the code).
#
#   cmake -DIMAGE=flat.bin -DSYMBOLS=nm-output -DOUTPUT=PROGRAM.EXE -P WriteMzExecutable.cmake
#
# From the symbols: _start (the entry's offset in the code segment), __data_load_address
# (where the data segment begins in the image, a multiple of 16), __data_image_size and
# __stack_top (where the data segment ends). Bss, heap and stack follow the data in
# memory, the stack at the segment's top; the program is given that much and no more.

foreach(variable IMAGE SYMBOLS OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WriteMzExecutable.cmake: ${variable} is not set")
  endif()
endforeach()

file(STRINGS ${SYMBOLS} symbol_lines)
foreach(name _start __data_load_address __data_image_size __stack_top)
  set(value_${name} "")
  foreach(line IN LISTS symbol_lines)
    if(line MATCHES "^([0-9a-fA-F]+) [a-zA-Z] ${name}$")
      math(EXPR value_${name} "0x${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value_${name} STREQUAL "")
    message(FATAL_ERROR "WriteMzExecutable.cmake: no symbol ${name} in ${SYMBOLS}")
  endif()
endforeach()

file(SIZE ${IMAGE} image_size)
set(data_start ${value___data_load_address})
set(data_size ${value___data_image_size})
math(EXPR remainder "${data_start} % 16")
if(NOT remainder EQUAL 0)
  message(FATAL_ERROR "The data segment starts at ${data_start}, not at a paragraph")
endif()
if(value__start GREATER_EQUAL 65536 OR data_start GREATER_EQUAL 65536)
  message(FATAL_ERROR "The code segment (${data_start} bytes) is larger than 64 KiB")
endif()
# The image ends with the data (objcopy writes nothing for bss).
math(EXPR expected_size "${data_start} + ${data_size}")
if(NOT image_size EQUAL expected_size)
  message(FATAL_ERROR "The image has ${image_size} bytes, not the code and data's ${expected_size}")
endif()
if(data_size GREATER_EQUAL 65536)
  message(FATAL_ERROR "The data segment's contents (${data_size} bytes) exceed 64 KiB")
endif()

set(header_size 32)
math(EXPR file_size "${header_size} + ${image_size}")
math(EXPR last_page_bytes "${file_size} % 512")
math(EXPR pages "(${file_size} + 511) / 512")
set(stack_top ${value___stack_top})
if(stack_top GREATER 65536 OR stack_top LESS_EQUAL data_size)
  message(FATAL_ERROR "The data segment ends at ${stack_top}, outside its 64 KiB")
endif()
# Paragraphs beyond the load module: the rest of the data segment, up to the stack's top.
math(EXPR min_alloc "(${stack_top} - ${data_size} + 15) / 16")
math(EXPR stack_pointer "${stack_top} - 2")
math(EXPR stack_segment "${data_start} / 16")

# Little-endian 16-bit words as hexadecimal text.
set(header_hex "")
foreach(word 0x5A4D ${last_page_bytes} ${pages} 0 2 ${min_alloc} ${min_alloc} ${stack_segment}
    ${stack_pointer} 0 ${value__start} 0 0x1C 0 0 0)
  math(EXPR low "${word} & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR high "(${word} >> 8) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
  foreach(byte ${low} ${high})
    string(SUBSTRING "${byte}" 2 -1 digits)
    string(LENGTH "${digits}" digit_count)
    if(digit_count EQUAL 1)
      set(digits "0${digits}")
    endif()
    string(APPEND header_hex "${digits}")
  endforeach()
endforeach()

# CMake's own file commands write text only: printf writes the header's bytes, and the
# image follows it unchanged.
string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "\\\\x\\1" escaped "${header_hex}")
find_program(PRINTF printf REQUIRED)
execute_process(COMMAND ${PRINTF} "${escaped}" OUTPUT_FILE ${OUTPUT}.header
  COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${OUTPUT}.header written)
if(NOT written EQUAL header_size)
  message(FATAL_ERROR "The MZ header has ${written} bytes, not ${header_size}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${OUTPUT}.header ${IMAGE} OUTPUT_FILE ${OUTPUT}
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTPUT}.header)
file(SIZE ${OUTPUT} written)
if(NOT written EQUAL file_size)
  message(FATAL_ERROR "${OUTPUT} has ${written} bytes, not ${file_size}")
endif()
