# tessovar_launcher_resources(TARGET): gives a Windows program the launcher's resources, its
# icon and its application manifest (app/windows/). Does nothing elsewhere. The icon is made at
# build time from the shortcut picture by app/windows/make_icon.py (plain python3).
find_package(Python3 COMPONENTS Interpreter)

function(tessovar_launcher_resources target)
  if(NOT WIN32)
    return()
  endif()
  if(NOT Python3_Interpreter_FOUND)
    message(FATAL_ERROR "python3 is needed to make the launcher's icon")
  endif()
  set(windows_dir "${PROJECT_SOURCE_DIR}/app/windows")
  set(out_dir "${CMAKE_BINARY_DIR}/launcher-resources")
  set(picture "${PROJECT_SOURCE_DIR}/assets/tex/cube_grass@2.png")
  set(LAUNCHER_ICO "${out_dir}/tessovar-launcher.ico")
  set(LAUNCHER_MANIFEST "${windows_dir}/tessovar-launcher.manifest")
  if(NOT TARGET tessovar_launcher_icon)
    add_custom_command(OUTPUT "${LAUNCHER_ICO}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
      COMMAND Python3::Interpreter "${windows_dir}/make_icon.py" "${picture}" "${LAUNCHER_ICO}"
      DEPENDS "${windows_dir}/make_icon.py" "${PROJECT_SOURCE_DIR}/tools/art/png.py" "${picture}"
      COMMENT "Making the launcher's icon"
      VERBATIM)
    add_custom_target(tessovar_launcher_icon DEPENDS "${LAUNCHER_ICO}")
    configure_file("${windows_dir}/tessovar-launcher.rc.in" "${out_dir}/tessovar-launcher.rc"
      @ONLY)
  endif()
  target_sources(${target} PRIVATE "${out_dir}/tessovar-launcher.rc")
  set_source_files_properties("${out_dir}/tessovar-launcher.rc" TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS "${LAUNCHER_ICO};${LAUNCHER_MANIFEST}")
  add_dependencies(${target} tessovar_launcher_icon)
endfunction()
