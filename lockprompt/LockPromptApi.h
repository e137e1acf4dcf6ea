// What LockPrompt exports to applications: its units' classes and Register procedure.
#pragma once

#define LOCKPROMPT_API __attribute__((visibility("default")))
