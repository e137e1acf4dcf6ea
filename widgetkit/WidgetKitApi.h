// What WidgetKit exports to applications: its units' classes and Register procedures.
#pragma once

#define WIDGETKIT_API __attribute__((visibility("default")))
