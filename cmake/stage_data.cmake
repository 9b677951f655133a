# SPDX-License-Identifier: MIT
# Copies the runtime tree into the stage. What the program ships (templates,
# FAQ, skins, the defaults backup and the blank set) is refreshed on every
# build; what the user makes there is never overwritten once it exists: the
# current defaults (Set Current Default), the saved projects and the written
# scripts. The empty ".keep" files only hold empty folders in git; left in
# the stage, proj/.keep would be listed as a saved project.
cmake_minimum_required(VERSION 3.22)
set(user_paths ref/defaults.pqref proj output)

file(GLOB top_entries RELATIVE ${SOURCE} ${SOURCE}/* ${SOURCE}/.*)
file(MAKE_DIRECTORY ${STAGE})
foreach(entry ${top_entries})
  if(entry STREQUAL "ref")
    file(MAKE_DIRECTORY ${STAGE}/ref)
    file(GLOB ref_entries RELATIVE ${SOURCE}/ref ${SOURCE}/ref/* ${SOURCE}/ref/.*)
    foreach(ref_entry ${ref_entries})
      if(ref_entry STREQUAL "defaults.pqref" AND EXISTS ${STAGE}/ref/defaults.pqref)
        continue()
      endif()
      file(COPY ${SOURCE}/ref/${ref_entry} DESTINATION ${STAGE}/ref)
    endforeach()
  elseif(entry IN_LIST user_paths AND EXISTS ${STAGE}/${entry})
    continue()
  else()
    file(COPY ${SOURCE}/${entry} DESTINATION ${STAGE})
  endif()
endforeach()

file(GLOB_RECURSE keep_files ${STAGE}/*.keep)
foreach(f ${keep_files})
  get_filename_component(name ${f} NAME)
  if(name STREQUAL ".keep")
    file(REMOVE ${f})
  endif()
endforeach()
