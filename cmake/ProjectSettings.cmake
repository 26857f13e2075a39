# Compiler warnings and Qt's strictness switches, in one place. Every target
# links the warnings; the program's own code the strictness switches too
# (tests write their tables with plain string literals).
add_library(cartolle_warnings INTERFACE)
if(MSVC)
    target_compile_options(cartolle_warnings INTERFACE /W4)
else()
    target_compile_options(cartolle_warnings INTERFACE -Wall -Wextra -Wpedantic)
endif()

add_library(cartolle_settings INTERFACE)
target_link_libraries(cartolle_settings INTERFACE cartolle_warnings)
target_compile_definitions(cartolle_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060000)

# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build.
option(CARTOLLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CARTOLLE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The libFuzzer targets under tests/fuzz (clang only). Everything is
# instrumented for coverage and checked by both sanitizers; only the targets
# link libFuzzer's main.
option(CARTOLLE_FUZZ "Build the libFuzzer targets under tests/fuzz (clang only)" OFF)
if(CARTOLLE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "CARTOLLE_FUZZ needs clang, e.g. CXX=clang++-14")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The hardening Debian builds its packages with (dpkg-buildflags with
# hardening=+all): a stack protector, fortified libc calls and read-only
# relocations bound at start. Fortified calls need an optimised build and
# stand in the sanitizers' way, so Debug, sanitizer and fuzz builds go
# without them.
if(NOT MSVC AND NOT CARTOLLE_SANITIZE AND NOT CARTOLLE_FUZZ)
    target_compile_options(cartolle_settings INTERFACE -fstack-protector-strong
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(cartolle_settings INTERFACE LINKER:-z,relro,-z,now)
    endif()
endif()
