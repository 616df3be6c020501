/*
 * Declares the function that runs and draws the menu's frame.
 */
#pragma once
void mainMenuScreen();
