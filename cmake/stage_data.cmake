# Copies the runtime tree into the stage. The empty ".keep" files only hold
# empty folders in git; left in the stage, proj/.keep would be listed as a
# saved project.
file(COPY ${SOURCE}/ DESTINATION ${STAGE})
file(GLOB_RECURSE keep_files ${STAGE}/*.keep)
foreach(f ${keep_files})
  get_filename_component(name ${f} NAME)
  if(name STREQUAL ".keep")
    file(REMOVE ${f})
  endif()
endforeach()
