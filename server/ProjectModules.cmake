# The project threads, rights and scan modules of the server library. A source that the
# folder's own list already holds is not added twice.
set(QB_PROJECT_MODULE_SOURCES
    EvaluateFolderRights.cpp
    ProjectRootPreparation.cpp
    ProjectRuntime.cpp
    ProjectRuntimeTable.cpp
    ProjectScanner.cpp
    ProjectThreadRecord.cpp
    SameFileDigest.cpp
    ScanListing.cpp
    ScanProject.cpp
    ScanResultFiles.cpp
    ScanResultWriter.cpp
    ScanRights.cpp
    UpdateRightsFromFile.cpp)
if(TARGET quillbox_server)
  get_target_property(qb_server_present quillbox_server SOURCES)
  foreach(src ${QB_PROJECT_MODULE_SOURCES})
    set(qb_full ${CMAKE_CURRENT_LIST_DIR}/${src})
    if(NOT qb_full IN_LIST qb_server_present AND NOT src IN_LIST qb_server_present)
      target_sources(quillbox_server PRIVATE ${qb_full})
    endif()
  endforeach()
endif()
