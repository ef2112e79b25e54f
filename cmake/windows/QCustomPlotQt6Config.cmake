# The SDK's QCustomPlot (package QCustomPlot, target QCustomPlot::qcustomplot) under the
# package and target name of Debian's Qt 6 build, so the chart's folder finds either.
include(CMakeFindDependencyMacro)
find_dependency(QCustomPlot CONFIG)
if(NOT TARGET QCustomPlotQt6::QCustomPlotQt6)
  add_library(QCustomPlotQt6::QCustomPlotQt6 INTERFACE IMPORTED)
  set_target_properties(QCustomPlotQt6::QCustomPlotQt6 PROPERTIES
    INTERFACE_LINK_LIBRARIES QCustomPlot::qcustomplot)
endif()
