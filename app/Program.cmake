# The desktop program `tallisk`: the application on the Qt backend.
if(TALLISK_GUI)
  tallisk_executable(tallisk
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp
    DEPS tallisk_app tallisk_frame_qt tallisk_framework_qt tallisk_res)
  install(TARGETS tallisk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
endif()
