// Fixture of the layering check: a back end of the same rank as this one.
#pragma once
