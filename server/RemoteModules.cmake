# The server's remote-administration pieces: obsolete-folder housekeeping, the log archive for the
# remote tool, the replacement of the configuration by an upload and its backups. A source the
# folder's own list already holds is not added twice.
set(QB_REMOTE_SERVER_SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/ConfigurationBackup.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ConfigurationReplacement.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ObsoleteFolderSweep.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ServerLogsArchive.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/UploadedConfigFile.cpp)
get_target_property(QB_SERVER_HAS quillbox_server SOURCES)
foreach(src ${QB_REMOTE_SERVER_SOURCES})
  if(NOT src IN_LIST QB_SERVER_HAS)
    target_sources(quillbox_server PRIVATE ${src})
  endif()
endforeach()
