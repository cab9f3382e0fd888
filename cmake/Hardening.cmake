# Release builds are hardened as Debian hardens its packages: fortified libc
# calls, a stack protector, position-independent executables and a
# read-only, fully resolved relocation table (full RELRO, bind now).
# Debug and sanitizer builds stay as they are: the fortified calls need
# optimisation and get in the way of the sanitizers' own checks.
option(TRX_HARDEN "Build release configurations with hardening flags" ON)
if(TRX_HARDEN AND NOT TRX_SANITIZE AND NOT TRX_BUILD_FUZZERS)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    set(release $<NOT:$<CONFIG:Debug>>)
    add_compile_options($<${release}:-U_FORTIFY_SOURCE> $<${release}:-D_FORTIFY_SOURCE=2>
                        $<${release}:-fstack-protector-strong> $<${release}:-fstack-clash-protection>)
    add_link_options($<${release}:LINKER:-z,relro> $<${release}:LINKER:-z,now>)
endif()
