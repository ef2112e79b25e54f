# Installation of the Windows build: the programs with the DLLs and Qt plug-ins they
# need beside them, in one folder.

foreach(program orvanta orvanta-audit orvanta-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
install(FILES ${ORVANTA_WINDOWS_DLLS} DESTINATION .)
foreach(plugin ${ORVANTA_WINDOWS_PLUGINS})
  get_filename_component(kind ${plugin} DIRECTORY)
  install(FILES ${ORVANTA_QT_PREFIX}/plugins/${plugin} DESTINATION ${kind})
endforeach()
