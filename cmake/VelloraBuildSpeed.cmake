# Build speed: most of a cold build is the compiler parsing the same Qt and QCoro headers again
# for many small files. A library opts in with vellora_build_speed(): its sources compile in
# batches of a few files (unity builds), so those headers are parsed once per batch.
#
# Precompiled headers were measured and left out: with GCC 12 loading a precompiled Qt header
# costs more than parsing the headers a batch or a test file needs.
#
# A batch is one translation unit, so two files of one library must not both define the same
# name at file scope (an anonymous-namespace constant, a static helper): give it a name of the
# file's own. Tests are not batched: their files freely open namespaces with using-directives.
#
# VELLORA_BUILD_SPEED=OFF compiles every file on its own, as before.
option(VELLORA_BUILD_SPEED "Compile libraries in batches of files (unity builds)" ON)

function(vellora_build_speed target)
  if(NOT VELLORA_BUILD_SPEED)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 10)
  # In one batch, a coroutine frame of a header template instantiated with a lambda from a
  # file's anonymous namespace looks to GCC as if it leaked that namespace.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# lld links the test binaries, each with the whole app library, in a fifth of the time ld.bfd
# takes; ld.bfd stays where lld is not installed.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELLORA_HAVE_LLD)
if(VELLORA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
