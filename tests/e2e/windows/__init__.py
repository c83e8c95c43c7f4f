"""The Windows program's backend (under Wine) beside its helper programs."""
