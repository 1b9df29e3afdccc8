# Configures a small project that takes WebKitGTK as the host does, against a stand-in
# webkit2gtk-4.1 of each version below, in a folder under WORK: 2.38 (whose JavaScriptCore
# lacks String.prototype.toWellFormed) must be refused, 2.40 taken.
#   cmake -DHOST_DIR=<desktop/host> -DWORK=<scratch folder> -P webkit_floor_test.cmake
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/project/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\nproject(webkit_floor LANGUAGES NONE)\n"
  "find_package(PkgConfig REQUIRED)\ninclude(${HOST_DIR}/webkit.cmake)\n")
foreach(case "2.38.6;refused" "2.40.0;taken")
  list(GET case 0 version)
  list(GET case 1 expected)
  file(WRITE ${WORK}/pc-${version}/webkit2gtk-4.1.pc
    "Name: WebKit2\nDescription: stand-in\nVersion: ${version}\nLibs:\nCflags:\n")
  set(ENV{PKG_CONFIG_PATH} ${WORK}/pc-${version})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/project -B ${WORK}/build-${version}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    set(outcome taken)
  else()
    set(outcome refused)
  endif()
  if(NOT outcome STREQUAL expected)
    message(FATAL_ERROR "WebKitGTK ${version} was ${outcome}, not ${expected}:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
