# Installs into a scratch prefix and checks every file a desktop needs is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install failed: ${result}")
endif()
set(expected bin/vrellindb bin/vrellindb-open bin/vrellindb-catgen
    share/applications/vrellindb.desktop share/icons/hicolor/scalable/apps/vrellindb.svg
    share/metainfo/org.vrellindb.viewer.metainfo.xml share/doc/vrellindb/copyright
    share/man/man1/vrellindb.1.gz share/man/man1/vrellindb-open.1.gz
    share/man/man1/vrellindb-catgen.1.gz)
foreach(size 16 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vrellindb.png)
endforeach()
foreach(f ${expected})
    if(NOT EXISTS ${PREFIX}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/vrellindb.desktop entry)
foreach(line "Name=VrellinDB Viewer" "Exec=vrellindb-open" "Icon=vrellindb" "Type=Application")
    string(FIND "${entry}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "desktop entry lacks ${line}")
    endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(NOT VALIDATE)
    message(FATAL_ERROR "desktop-file-validate is missing: bash scripts/install-deps.sh test")
endif()
execute_process(COMMAND ${VALIDATE} ${PREFIX}/share/applications/vrellindb.desktop
                RESULT_VARIABLE valid)
if(NOT valid EQUAL 0)
    message(FATAL_ERROR "desktop entry does not validate")
endif()
