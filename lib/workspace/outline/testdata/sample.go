package store

import "fmt"

type Item struct {
	Name string
}

type Finder interface {
	Find(name string) (*Item, error)
}

type Count int

type Alias = Item

type (
	ID    string
	Label = string
)

func NewItem(name string) *Item {
	return &Item{Name: name}
}

func (i *Item) String() string {
	return fmt.Sprintf("item %s", i.Name)
}

var handler = func() {}
