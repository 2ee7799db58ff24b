// The editor's screens and commands, each working on EditorState.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "editor/editor_state.h"

[[noreturn]] void RunMainScreen();

void AddEntry();
void EditEntry();
void DeleteEntry();

void ShowHelp();
[[noreturn]] void QuitEditor();
