# The profile-guided build of the archive library (KIV_PGO=ON, clang only): the library's
# unpacking code is first built instrumented into a training program
# (tools/profile/decoder_training.cpp), which packs and unpacks data it makes itself; its
# profile then guides clang -O3 in building kiv_archive. Every other target builds as usual.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KIV_PGO needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
string(REGEX MATCH "^[0-9]+" kiv_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
find_program(KIV_LLVM_PROFDATA NAMES llvm-profdata-${kiv_clang_major} llvm-profdata
    HINTS /usr/lib/llvm-${kiv_clang_major}/bin)
if(NOT KIV_LLVM_PROFDATA)
    message(FATAL_ERROR "KIV_PGO needs llvm-profdata (Debian package llvm)")
endif()

set(kiv_training_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/tools/profile/decoder_training.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/archive/decoder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/archive/decoder_fast_loop.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/archive/replacement_search.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/archive/fast_paths.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/archive/crc16.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/pack/encoder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/pack/encoder_runs.cpp)
add_executable(kiv_profile_training ${kiv_training_sources})
target_include_directories(kiv_profile_training PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(kiv_profile_training PRIVATE -O3 -fprofile-instr-generate)
target_link_options(kiv_profile_training PRIVATE -fprofile-instr-generate)
target_link_libraries(kiv_profile_training PRIVATE kiv_warnings)

set(kiv_profile_dir ${CMAKE_CURRENT_BINARY_DIR}/profile)
set(kiv_profile ${kiv_profile_dir}/archive.profdata)
add_custom_command(OUTPUT ${kiv_profile}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kiv_profile_dir}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${kiv_profile_dir}/training.profraw
    COMMAND ${CMAKE_COMMAND} -E env LLVM_PROFILE_FILE=${kiv_profile_dir}/training.profraw
        $<TARGET_FILE:kiv_profile_training>
    COMMAND ${KIV_LLVM_PROFDATA} merge -o ${kiv_profile} ${kiv_profile_dir}/training.profraw
    DEPENDS kiv_profile_training
    COMMENT "Training the archive library's profile"
    VERBATIM)
add_custom_target(kiv_archive_profile DEPENDS ${kiv_profile})

# The profile is made before the library is compiled. The training compiles the library's
# own files (a profile names a file's internal functions by its path), so those files cannot
# also depend on the profile: a new profile comes with a change to them, which recompiles them.
add_dependencies(kiv_archive kiv_archive_profile)
target_compile_options(kiv_archive PRIVATE -O3 -fprofile-instr-use=${kiv_profile}
    -Wno-profile-instr-unprofiled)
message(STATUS "Profile-guided archive library: on (${KIV_LLVM_PROFDATA})")
