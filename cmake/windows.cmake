# The Windows tree's compiler and linker settings (included by the top-level
# CMakeLists.txt when the toolchain builds for Windows).

# Resources (manifests, icons, version) through windres.
enable_language(RC)

# The wide (UTF-16) Win32 API throughout: the layer converts its UTF-8 String
# at each call. Windows 10's declarations; what older systems or Wine lack is
# looked up at run time. No min/max macros to break std::min.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX)

# The C++ run-time, libgcc and the posix thread library linked in, so that the
# program imports only Windows' own DLLs and runs from any folder.
add_link_options(-static -static-libgcc -static-libstdc++)
# Sections on page boundaries in the file too: Wine then maps the program as
# it stands instead of reading all of it, debug information included, into
# memory of its own (7 MiB more at start, here). Windows maps either way.
add_link_options(LINKER:--file-alignment,4096)

# Hardening: the stack protector (its run-time, libssp, linked in with the
# rest), checked string functions where optimised, and the PE flags for
# address-space randomisation and a non-executable stack and heap.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong
    LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
message(STATUS "Windows: static run-time, Unicode API, -fstack-protector-strong, _FORTIFY_SOURCE=2 unless Debug")
