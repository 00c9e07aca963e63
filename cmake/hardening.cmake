# Every program hardened as distributions build theirs: C library calls
# checked against the sizes the compiler knows (where the code is
# optimised, which those checks need), stack protector and stack clash
# checks, control-flow protection where the processor has it, position-
# independent executables, relocations read-only once bound at start, and
# no executable stack.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES CXX)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "QM_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()

# The sanitizers check the same calls themselves, and the checked forms
# would hide those calls from them.
if(NOT QM_FUZZ AND NOT QM_SANITIZE)
  # Level 3 also checks sizes known only at run time; it needs the
  # compiler's dynamic object sizes and glibc 2.34.
  check_cxx_source_compiles([=[
    #include <cstddef>
    #if !defined(__has_builtin) || !defined(__GLIBC__)
    #error no level 3
    #elif !__has_builtin(__builtin_dynamic_object_size) || !__GLIBC_PREREQ(2, 34)
    #error no level 3
    #endif
    int main() {}]=] QM_HAS_FORTIFY_3)
  if(QM_HAS_FORTIFY_3)
    set(QM_FORTIFY_LEVEL 3)
  else()
    set(QM_FORTIFY_LEVEL 2)
  endif()
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${QM_FORTIFY_LEVEL}>")
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
