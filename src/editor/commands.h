// The editor's routines, each working on EditorState.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "editor/editor_state.h"
#include "text.h"

// The 65-character list line of entry `number` (from 1): a view of the record.
TextView FormatEntryLine(int16_t number);
void LoadTable(const Text& path);
void SaveTable(const Text& path);

// The title line: maker's name, program name, seven blanks, notice.
void SetTitleLine();

[[noreturn]] void RunMainScreen();

void AddEntry();
void EditEntry();
void DeleteEntry();
bool AskYesNo(const char* prompt);

void ShowHelp();
[[noreturn]] void QuitEditor();
