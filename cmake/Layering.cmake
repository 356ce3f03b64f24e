# Writes the program's own libraries and executables with what each links
# directly, one "target: dep dep ..." line each, for the layering test. Only
# the project's targets are listed among the dependencies; Qt, MuPDF and the
# system libraries are left out.
set(CARVELLE_LAYERED_TARGETS
    carvelle_layout carvelle_gutters carvelle_platform carvelle_pdf carvelle_page_gutters
    carvelle_exporting carvelle_model carvelle_ui carvelle_workspace carvelle_preview
    carvelle_export_view carvelle_app carvelle carvelle-split)
set(lines "")
foreach(target IN LISTS CARVELLE_LAYERED_TARGETS)
    get_target_property(links ${target} LINK_LIBRARIES)
    set(own "")
    if(links)
        foreach(link IN LISTS links)
            if(link IN_LIST CARVELLE_LAYERED_TARGETS)
                list(APPEND own ${link})
            endif()
        endforeach()
    endif()
    list(JOIN own " " own_text)
    string(APPEND lines "${target}: ${own_text}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/layering/targets.txt "${lines}")
