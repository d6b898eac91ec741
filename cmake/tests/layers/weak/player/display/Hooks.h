/*
 * Declares makeText weak: without a linked definition its address is null.
 */
#pragma once
void makeText() __attribute__((weak));
