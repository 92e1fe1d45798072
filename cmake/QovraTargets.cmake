# Shared helpers for the project's own targets.

# Adds every immediate subdirectory of the current directory that holds a CMakeLists.txt.
function(qovra_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

set(QOVRA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Warnings as errors and the sanitizer flags for code of our own (never for third-party code).
function(qovra_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(QOVRA_SANITIZE)
    # g++ 12 reports false -Wrestrict overlaps inside std::string once the sanitizers' checks
    # are inlined into optimised code (GCC bug 105651).
    target_compile_options(${target} PRIVATE ${QOVRA_SANITIZER_FLAGS}
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
    target_link_options(${target} PRIVATE ${QOVRA_SANITIZER_FLAGS})
  endif()
endfunction()

if(QOVRA_SANITIZE)
  # Everything linked into one process must agree on the runtime.
  add_link_options(-fsanitize=address,undefined)
endif()
