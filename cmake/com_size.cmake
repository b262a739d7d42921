# Prints the size of a .COM file (cmake -P). With LIMIT, as a test: fails
# when the file is over LIMIT bytes.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
if(NOT LIMIT)
  message(STATUS "${name}: ${size} bytes")
  return()
endif()
message(STATUS "${name}: ${size} bytes (limit ${LIMIT})")
if(size GREATER LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes, over the limit of ${LIMIT}")
endif()
