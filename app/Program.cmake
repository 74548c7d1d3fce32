# The desktop program `tallisk`: the application on the Qt backend.
if(TALLISK_GUI)
  tallisk_executable(tallisk
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    DEPS tallisk_app tallisk_framework_qt tallisk_res)
  target_include_directories(tallisk PRIVATE ${PROJECT_SOURCE_DIR})
  install(TARGETS tallisk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
